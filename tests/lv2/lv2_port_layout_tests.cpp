// Ports never renumber: host sessions address them by index. The first release's parameters,
// the bypass switch and the editor's level outputs keep their indices whatever is added, and a
// parameter added later takes a port after all of them.
#include <gtest/gtest.h>

#include <set>

#include "lv2/port_layout.h"

namespace {

using namespace plx::lv2;

TEST(Lv2PortLayout, FixedPortsStayAndLaterParametersGoAfterThem) {
    EXPECT_EQ(parameterPort(0), 5u);
    EXPECT_EQ(parameterPort(19), 24u);
    EXPECT_EQ(kEnabledPort, 25u);
    EXPECT_EQ(kInputLevelPort, 26u);
    EXPECT_EQ(kOutputLevelPort, 27u);
    EXPECT_EQ(parameterPort(20), 28u);
    EXPECT_EQ(portCount(20), 28u);
    EXPECT_EQ(portCount(23), 31u);

    for (const int32_t count : {20, 21, 24}) {
        SCOPED_TRACE(count);
        std::set<uint32_t> used = {kInputLeftPort,   kInputRightPort, kOutputLeftPort,
                                   kOutputRightPort, kControlPort,    kEnabledPort,
                                   kInputLevelPort,  kOutputLevelPort};
        for (int32_t parameter = 0; parameter < count; ++parameter) {
            const uint32_t port = parameterPort(parameter);
            EXPECT_TRUE(used.insert(port).second) << "port " << port << " given twice";
            EXPECT_EQ(parameterAtPort(port, count), parameter);
        }
        // Every index from 0 to the count is used once, and nothing else is a parameter.
        EXPECT_EQ(used.size(), portCount(count));
        EXPECT_EQ(*used.rbegin(), portCount(count) - 1);
        for (const uint32_t port :
             {kControlPort, kEnabledPort, kOutputLevelPort, portCount(count)}) {
            EXPECT_EQ(parameterAtPort(port, count), -1) << port;
        }
    }
}

} // namespace
