// The factory program table, compiled into the product.
#pragma once

#include <vector>

#include "grid/fx_grid.h"

struct FactoryProgram {
    const char* name;
    float values[20]; // plain values in parameter index order
};

// The 32 factory programs in program-number order.
std::vector<FactoryProgram> factoryPrograms();
