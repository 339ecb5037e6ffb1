// What the editor asks of the plug-in, implemented by each format's glue: the editor is a
// client of the plug-in as the host is, so it changes parameters only through these calls and
// learns of changes only through Editor::parameterChanged. Every call comes from the editor's
// (the host's UI) thread.
#pragma once

#include <cstdint>
#include <string>

namespace kravlon_ui {

class EditorController {
public:
    virtual ~EditorController() = default;
    // A drag, a typed value or a program change is one gesture per parameter: the host records
    // one undo step and one automation pass between begin and end.
    virtual void beginGesture(int32_t parameter) = 0;
    virtual void setParameter(int32_t parameter, float plain) = 0;
    virtual void endGesture(int32_t parameter) = 0;
    // The text the plug-in shows for `plain`, without its unit.
    virtual std::string parameterText(int32_t parameter, float plain) = 0;
};

} // namespace kravlon_ui
