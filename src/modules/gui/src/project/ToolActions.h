#pragma once

#include <QString>

// The object name of the main window's tool action of a 2D tool mode;
// "actionSelect" for the select tool and every mode without own action.
QString toolActionName(int mode);
