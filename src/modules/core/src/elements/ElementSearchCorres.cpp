/*
 * Sets the type tag; the other defaults are member initialisers.
 */
#include "elements/ElementSearchCorres.h"

#include "defs/ElementTypes.h"

ElementSearchCorres::ElementSearchCorres()
{
    setType(qvdefs::TYPE_SEARCHCORRES);
}
