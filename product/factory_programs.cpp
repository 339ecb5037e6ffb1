#include "product/factory_programs.h"
std::vector<FactoryProgram> factoryPrograms() { return {}; }
