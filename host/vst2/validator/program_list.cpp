#include "host/vst2/validator/program_list.h"

#include "host/vst2/validator/check_report.h"

namespace validator {

std::vector<ProgramChoice> programsOf(vsthost::PluginInstance& instance) {
    std::vector<ProgramChoice> choices;
    if (instance.numPrograms() <= 1) {
        choices.push_back(ProgramChoice{-1, ""});
        return choices;
    }
    for (int32_t program = 0; program < instance.numPrograms(); ++program) {
        choices.push_back(ProgramChoice{program, instance.programName(program)});
    }
    return choices;
}

void select(vsthost::PluginInstance& instance, const ProgramChoice& choice) {
    if (choice.program >= 0) {
        instance.setProgram(choice.program);
    }
}

std::string describe(const ProgramChoice& choice) {
    if (choice.program < 0) {
        return "the default settings";
    }
    return format("program %d \"%s\"", choice.program, choice.name.c_str());
}

} // namespace validator
