#pragma once

// The program's resources (icons, style sheets) for tests that need them.
// Q_INIT_RESOURCE declares the initialiser in the namespace it is used in, and
// test sources keep their code in a namespace of their own, so they register
// the resources through this function of the global namespace.
int qInitResources_kelvane();

inline void initKelvaneResources()
{
    qInitResources_kelvane();
}
