#include "app/DriverCore.h"
