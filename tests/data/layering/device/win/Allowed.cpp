#include <windows.h>
#include "device/Reaches.h"
