#pragma once

// The program's resources (icons, style sheets, the report logo) for tests
// that need them.
// Q_INIT_RESOURCE declares the initialiser in the namespace it is used in, and
// test sources keep their code in a namespace of their own, so they register
// the resources through this function of the global namespace.
int qInitResources_kelvane();
int qInitResources_report();

inline void initKelvaneResources()
{
    qInitResources_kelvane();
    qInitResources_report();
}
