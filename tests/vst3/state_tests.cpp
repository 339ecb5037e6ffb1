// The component's state is the core's chunk, all or nothing, the same bytes the VST 2 module
// saves and loads: each module takes the other's state and gives it back unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/vst3/vst3_fixture.h"

namespace kravlon_vst3_test {

namespace {

// A host's stream that answers a read delivering some but fewer bytes than asked for (the end
// of the state, or a piece of it) with `shortAnswer`, and claims `claimExtra` more bytes than
// it delivered on such a read; a read at the end delivers nothing and answers `endAnswer`.
class OddStream final : public vst3::IBStream {
public:
    OddStream(std::vector<uint8_t> contents, int32_t piece, vst3::tresult shortAnswer,
              vst3::tresult endAnswer, int32_t claimExtra)
        : bytes(std::move(contents)), piece(piece), shortAnswer(shortAnswer), endAnswer(endAnswer),
          claimExtra(claimExtra) {}
    virtual ~OddStream() = default;
    vst3::tresult queryInterface(const vst3::TUID, void** object) override {
        *object = nullptr;
        return vst3::kNoInterface;
    }
    uint32_t addRef() override { return 1; }
    uint32_t release() override { return 1; }
    vst3::tresult read(void* buffer, int32_t numBytes, int32_t* numBytesRead) override {
        const auto left = static_cast<int32_t>(bytes.size() - position);
        int32_t count = std::min({numBytes, left, piece > 0 ? piece : numBytes});
        std::memcpy(buffer, bytes.data() + position, static_cast<std::size_t>(count));
        position += static_cast<std::size_t>(count);
        if (count == 0) {
            *numBytesRead = 0;
            return endAnswer;
        }
        const bool isShort = count < numBytes;
        *numBytesRead = isShort ? count + claimExtra : count;
        return isShort ? shortAnswer : vst3::kResultOk;
    }
    vst3::tresult write(void*, int32_t, int32_t*) override { return vst3::kResultFalse; }
    vst3::tresult seek(int64_t, int32_t, int64_t*) override { return vst3::kResultFalse; }
    vst3::tresult tell(int64_t*) override { return vst3::kResultFalse; }

private:
    std::vector<uint8_t> bytes;
    std::size_t position = 0;
    int32_t piece;
    vst3::tresult shortAnswer;
    vst3::tresult endAnswer;
    int32_t claimExtra;
};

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

// A read counts by the bytes the stream says it delivered, whatever it answers, and the first
// read that delivers none ends the state: a stream that answers its short reads with
// kResultFalse loads, through the component and through the controller alike. A stream that
// fails at the end, or claims more than it was asked for, loads nothing.
TEST_F(Vst3State, StreamsAreReadByTheBytesTheyDeliver) {
    auto source = makeVst3();
    source->controller->setParamNormalized(kProgramChange, 9 / 31.0);
    source->controller->setParamNormalized(4, 0.3);
    const std::vector<uint8_t> chunk = source->saveState();
    ASSERT_LT(chunk.size(), 4096u) << "the last read below would not be the only one";

    struct Case {
        const char* stream;
        int32_t piece;
        vst3::tresult shortAnswer, endAnswer;
        int32_t claimExtra;
        bool loads;
    };
    const vst3::tresult ok = vst3::kResultOk, no = vst3::kResultFalse;
    const Case cases[] = {
        {"kResultFalse on the short read and at the end", 0, no, no, 0, true},
        {"kResultFalse on every piece of 100 bytes", 100, no, ok, 0, true},
        {"an error on the short read that delivers", 0, vst3::kInternalError, ok, 0, true},
        {"an error at the end", 0, ok, vst3::kInternalError, 0, false},
        {"claims more than asked", 0, ok, ok, 4096, false},
    };
    for (const Case& c : cases) {
        for (const bool throughController : {false, true}) {
            SCOPED_TRACE(std::string(c.stream) + (throughController ? ", controller" : ""));
            auto taker = makeVst3();
            taker->controller->setParamNormalized(2, 0.9);
            const std::vector<uint8_t> before = taker->saveState();
            OddStream stream(chunk, c.piece, c.shortAnswer, c.endAnswer, c.claimExtra);
            const vst3::tresult result = throughController ? taker->controller->setState(&stream)
                                                           : taker->component->setState(&stream);
            EXPECT_EQ(result == vst3::kResultOk, c.loads);
            EXPECT_EQ(taker->saveState(), c.loads ? chunk : before);
        }
    }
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
