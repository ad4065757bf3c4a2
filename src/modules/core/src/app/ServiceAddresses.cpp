/*
 * Returns the fixed default addresses of the packages list and the web links.
 */
#include "app/ServiceAddresses.h"

namespace qvdefs {

QString defaultPackagesUrl()
{
    return QStringLiteral("https://kelvane.example.org/packages/packages.xml");
}

QString defaultLinksUrl()
{
    return QStringLiteral("https://kelvane.example.org/links/");
}

} // namespace qvdefs
