// The program list: one root unit holding the factory programs, which the host selects through
// the program-change parameter.
#include "vst3/parameter_ids.h"
#include "vst3/text_utf16.h"
#include "vst3/vst3_plugin.h"

namespace plx {

namespace {

constexpr std::size_t kString128 = 128;

} // namespace

int32_t Vst3Plugin::getUnitCount() { return 1; }

vst3::tresult Vst3Plugin::getUnitInfo(int32_t unitIndex, vst3::UnitInfo& info) {
    if (unitIndex != 0) {
        return vst3::kInvalidArgument;
    }
    info.id = vst3::kRootUnitId;
    info.parentUnitId = vst3::kNoParentUnitId;
    vst3text::toUtf16(info.name, kString128, "Root");
    info.programListId = vst3params::kProgramListId;
    return vst3::kResultOk;
}

int32_t Vst3Plugin::getProgramListCount() { return 1; }

vst3::tresult Vst3Plugin::getProgramListInfo(int32_t listIndex, vst3::ProgramListInfo& info) {
    if (listIndex != 0) {
        return vst3::kInvalidArgument;
    }
    info.id = vst3params::kProgramListId;
    vst3text::toUtf16(info.name, kString128, "Factory Programs");
    info.programCount = plugin->programCount();
    return vst3::kResultOk;
}

vst3::tresult Vst3Plugin::getProgramName(vst3::ProgramListID listId, int32_t programIndex,
                                         vst3::String128 name) {
    const char* programName = plugin->programName(programIndex);
    if (listId != vst3params::kProgramListId || programName == nullptr || name == nullptr) {
        return vst3::kInvalidArgument;
    }
    vst3text::toUtf16(name, kString128, programName);
    return vst3::kResultOk;
}

vst3::tresult Vst3Plugin::getProgramInfo(vst3::ProgramListID, int32_t, const char*,
                                         vst3::String128) {
    return vst3::kResultFalse;
}

vst3::tresult Vst3Plugin::hasProgramPitchNames(vst3::ProgramListID, int32_t) {
    return vst3::kResultFalse;
}

vst3::tresult Vst3Plugin::getProgramPitchName(vst3::ProgramListID, int32_t, int16_t,
                                              vst3::String128) {
    return vst3::kResultFalse;
}

vst3::UnitID Vst3Plugin::getSelectedUnit() { return vst3::kRootUnitId; }

vst3::tresult Vst3Plugin::selectUnit(vst3::UnitID unitId) {
    return unitId == vst3::kRootUnitId ? vst3::kResultOk : vst3::kInvalidArgument;
}

vst3::tresult Vst3Plugin::getUnitByBus(vst3::MediaType, vst3::BusDirection, int32_t, int32_t,
                                       vst3::UnitID& unitId) {
    unitId = vst3::kRootUnitId;
    return vst3::kResultOk;
}

vst3::tresult Vst3Plugin::setUnitProgramData(int32_t, int32_t, vst3::IBStream*) {
    return vst3::kNotImplemented;
}

} // namespace plx
