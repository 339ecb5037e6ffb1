// The component's state is the core's chunk, all or nothing, the same bytes the VST 2 module
// saves and loads: each module takes the other's state and gives it back unchanged.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/vst3/vst3_fixture.h"

namespace kravlon_vst3_test {

namespace {

class Vst3State : public BothModules {
protected:
    std::vector<double> values() {
        std::vector<double> all;
        for (vst3::ParamID id = 0; id < kParameters; ++id) {
            all.push_back(vst3->controller->getParamNormalized(id));
        }
        return all;
    }
};

TEST_F(Vst3State, ChunksCrossBetweenTheModulesByteForByte) {
    vst2->setProgram(7);
    vst2->setParameter(0, 0.25f);
    vst2->setParameter(9, 0.6f);
    const std::vector<uint8_t> fromVst2 = vst2->getChunk();
    ASSERT_FALSE(fromVst2.empty());

    ASSERT_TRUE(vst3->loadState(fromVst2));
    EXPECT_EQ(vst3->saveState(), fromVst2);
    EXPECT_FLOAT_EQ(vst3->controller->getParamNormalized(0), 0.25);

    vst3->controller->setParamNormalized(3, 0.125);
    const std::vector<uint8_t> fromVst3 = vst3->saveState();
    auto other = makeVst2();
    ASSERT_EQ(other->setChunk(fromVst3), 1);
    EXPECT_EQ(other->getChunk(), fromVst3);
    EXPECT_FLOAT_EQ(other->getParameter(3), 0.125f);
}

// A stream read in small pieces gives the whole chunk; one that fails, runs short or holds
// garbage changes nothing.
TEST_F(Vst3State, DamagedStreamsChangeNothing) {
    vst3->controller->setParamNormalized(2, 1.0);
    vst3->controller->setParamNormalized(5, 0.75);
    const std::vector<uint8_t> saved = vst3->saveState();

    auto source = makeVst3();
    source->controller->setParamNormalized(0, 0.1);
    const std::vector<uint8_t> good = source->saveState();
    vst3host::MemoryStream pieces(good);
    pieces.readPiece = 3;
    auto taker = makeVst3();
    ASSERT_EQ(taker->component->setState(&pieces), vst3::kResultOk);
    EXPECT_EQ(taker->saveState(), good);

    const std::vector<double> before = values();
    vst3host::MemoryStream failing(good);
    failing.failAfter = 10;
    EXPECT_NE(vst3->component->setState(&failing), vst3::kResultOk);
    std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    EXPECT_FALSE(vst3->loadState(cut));
    EXPECT_FALSE(vst3->loadState({'n', 'o', 't', ' ', 'a', ' ', 'c', 'h', 'u', 'n', 'k'}));
    EXPECT_FALSE(vst3->loadState({}));
    EXPECT_EQ(vst3->component->setState(nullptr), vst3::kInvalidArgument);
    EXPECT_EQ(vst3->component->getState(nullptr), vst3::kInvalidArgument);
    EXPECT_EQ(values(), before);
    EXPECT_EQ(vst3->saveState(), saved);
}

// Hosts also keep the controller's state and give it back; it is the same chunk.
TEST_F(Vst3State, ControllerStateIsTheComponentState) {
    vst3->controller->setParamNormalized(1, 4 / 15.0);
    vst3host::MemoryStream controllerState;
    ASSERT_EQ(vst3->controller->getState(&controllerState), vst3::kResultOk);
    EXPECT_EQ(controllerState.bytes, vst3->saveState());
    auto reopened = makeVst3();
    vst3host::MemoryStream again(controllerState.bytes);
    ASSERT_EQ(reopened->controller->setState(&again), vst3::kResultOk);
    EXPECT_NEAR(reopened->controller->getParamNormalized(1), 4 / 15.0, 1e-6);
}

} // namespace

} // namespace kravlon_vst3_test
