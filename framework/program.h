// A factory program: a name and plain values in parameter index order.
#pragma once

#include <string>
#include <vector>

namespace plx {

struct Program {
    std::string name;
    std::vector<float> values; // entry i is the plain value of parameter i; may be short or long
};

} // namespace plx
