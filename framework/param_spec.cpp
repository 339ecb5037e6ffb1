#include "framework/param_spec.h"
namespace plx {
float ParamSpec::normalizedToPlain(float v) const { return v; }
float ParamSpec::plainToNormalized(float x) const { return x; }
std::string ParamSpec::defaultDisplayText(float) const { return {}; }
ParamSpec makeChoiceParam(const char* id, const char* name, std::vector<std::string> choices, int32_t) {
    ParamSpec s; s.kind = ParamKind::Choice; s.id = id; s.name = name; s.choices = std::move(choices); return s;
}
} // namespace plx
