// The state is the core's chunk, all or nothing, the same bytes the VST 2 and VST 3 modules
// save and load: each module takes the others' state and gives it back unchanged, and a state
// loaded into a fresh instance gives the same samples.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "host/vst3/vst3_instance.h"
#include "host/vst3/vst3_module.h"
#include "tests/clap/clap_fixture.h"

#ifndef KRAVLON_VST3_PATH
#error "KRAVLON_VST3_PATH must name the built kravlon.vst3 folder"
#endif

namespace kravlon_clap_test {

namespace {

// An output stream that takes at most `piece` bytes a call, and fails from byte `failAt` on.
struct Sink {
    std::vector<uint8_t> bytes;
    uint64_t piece = 1 << 20;
    uint64_t failAt = UINT64_MAX;
    int64_t answerWhenFull = -1;

    static int64_t write(const clap::OutputStream* stream, const void* buffer, uint64_t size) {
        auto& sink = *static_cast<Sink*>(stream->context);
        if (sink.bytes.size() >= sink.failAt) {
            return sink.answerWhenFull;
        }
        const uint64_t taken = size < sink.piece ? size : sink.piece;
        const auto* from = static_cast<const uint8_t*>(buffer);
        sink.bytes.insert(sink.bytes.end(), from, from + taken);
        return static_cast<int64_t>(taken);
    }
};

// An input stream that gives at most `piece` bytes a call, fails from byte `failAt` on, or
// claims more than it was asked for.
struct Source {
    std::vector<uint8_t> bytes;
    std::size_t position = 0;
    uint64_t piece = 1 << 20;
    std::size_t failAt = SIZE_MAX;
    bool overclaims = false;

    static int64_t read(const clap::InputStream* stream, void* buffer, uint64_t size) {
        auto& source = *static_cast<Source*>(stream->context);
        if (source.position >= source.failAt) {
            return -1;
        }
        if (source.overclaims) {
            return static_cast<int64_t>(size + 1);
        }
        uint64_t given = source.bytes.size() - source.position;
        given = given < size ? given : size;
        given = given < source.piece ? given : source.piece;
        std::memcpy(buffer, source.bytes.data() + source.position, given);
        source.position += given;
        return static_cast<int64_t>(given);
    }
};

class ClapState : public ClapModule {
protected:
    static vst3host::Vst3Module& vst3Module() {
        static vst3host::Vst3Module module(KRAVLON_VST3_PATH, KRAVLON_VST3_ARCH);
        return module;
    }
    static std::unique_ptr<vst3host::Vst3Instance> makeVst3() {
        vst3::PClassInfo info{};
        vst3Module().factory()->getClassInfo(0, &info);
        return std::make_unique<vst3host::Vst3Instance>(*vst3Module().factory(), info.cid);
    }

    bool save(claphost::ClapPlugin& plugin, Sink& sink) {
        const clap::OutputStream stream{&sink, Sink::write};
        return plugin.state->save(plugin.plugin, &stream);
    }
    bool load(claphost::ClapPlugin& plugin, Source& source) {
        const clap::InputStream stream{&source, Source::read};
        return plugin.state->load(plugin.plugin, &stream);
    }
};

TEST_F(ClapState, StatesCrossBetweenTheThreeModulesByteForByte) {
    ASSERT_TRUE(vst3Module().loaded()) << vst3Module().error();
    vst2->setProgram(7);
    vst2->setParameter(0, 0.25f);
    vst2->setParameter(9, 0.6f);
    const std::vector<uint8_t> fromVst2 = vst2->getChunk();
    ASSERT_FALSE(fromVst2.empty());

    ASSERT_TRUE(clap->loadState(fromVst2));
    EXPECT_EQ(clap->saveState(), fromVst2);
    double output = 0.0;
    ASSERT_TRUE(clap->value(kOutput, output));
    EXPECT_EQ(output, -15.0);

    clap->queueValue(kMix, 12.5);
    clap->flush();
    const std::vector<uint8_t> fromClap = clap->saveState();
    EXPECT_NE(fromClap, fromVst2);
    auto otherVst2 = makeVst2();
    ASSERT_EQ(otherVst2->setChunk(fromClap), 1);
    EXPECT_EQ(otherVst2->getChunk(), fromClap);
    EXPECT_FLOAT_EQ(otherVst2->getParameter(static_cast<int32_t>(kMix)), 0.125f);

    auto vst3 = makeVst3();
    ASSERT_TRUE(vst3->valid());
    ASSERT_TRUE(vst3->loadState(fromClap));
    EXPECT_EQ(vst3->saveState(), fromClap);
    vst3->controller->setParamNormalized(kEffect, 3 / 15.0);
    const std::vector<uint8_t> fromVst3 = vst3->saveState();
    auto otherClap = makeClap();
    ASSERT_TRUE(otherClap->loadState(fromVst3));
    EXPECT_EQ(otherClap->saveState(), fromVst3);
    double effect = 0.0;
    ASSERT_TRUE(otherClap->value(kEffect, effect));
    EXPECT_EQ(effect, 3.0);
}

// A state loaded into a fresh instance sounds as the instance it came from.
TEST_F(ClapState, ALoadedStateGivesTheSameSamples) {
    ASSERT_TRUE(clap->loadProgram(11));
    clap->queueValue(kMix, 87.5);
    clap->queueValue(kOutput, -4.0);
    clap->flush();
    const std::vector<uint8_t> state = clap->saveState();
    const hostcore::StereoAudio input = testSignal(5000);
    const hostcore::StereoAudio original = renderClap(input, kBlock, 1000, 0.0);
    clap = makeClap();
    ASSERT_TRUE(clap->loadState(state));
    const hostcore::StereoAudio restored = renderClap(input, kBlock, 1000, 0.0);
    EXPECT_TRUE(sameSamples(original.left, restored.left));
    EXPECT_TRUE(sameSamples(original.right, restored.right));
    EXPECT_FALSE(allZero(restored.left));
}

// Streams that take or give a byte at a time carry the whole state; a stream that fails, runs
// short, overclaims or holds garbage changes nothing, and a save into a failing stream fails.
TEST_F(ClapState, DamagedStreamsChangeNothing) {
    auto source = makeClap();
    source->queueValue(kOutput, 6.0);
    source->queueValue(kEffect, 12.0);
    source->flush();
    Sink byteAtATime;
    byteAtATime.piece = 1;
    ASSERT_TRUE(save(*source, byteAtATime));
    const std::vector<uint8_t> good = source->saveState();
    EXPECT_EQ(byteAtATime.bytes, good);

    Source trickle;
    trickle.bytes = good;
    trickle.piece = 3;
    auto taker = makeClap();
    ASSERT_TRUE(load(*taker, trickle));
    EXPECT_EQ(taker->saveState(), good);

    clap->queueValue(kMode, 1.0);
    clap->flush();
    const std::vector<uint8_t> saved = clap->saveState();
    Source failing;
    failing.bytes = good;
    failing.piece = 7;
    failing.failAt = 20;
    EXPECT_FALSE(load(*clap, failing));
    Source overclaiming;
    overclaiming.bytes = good;
    overclaiming.overclaims = true;
    EXPECT_FALSE(load(*clap, overclaiming));
    EXPECT_FALSE(clap->loadState(std::vector<uint8_t>(good.begin(), good.begin() + 30)));
    EXPECT_FALSE(clap->loadState({'n', 'o', 't', ' ', 'a', ' ', 'c', 'h', 'u', 'n', 'k'}));
    EXPECT_FALSE(clap->loadState({}));
    EXPECT_FALSE(clap->state->load(clap->plugin, nullptr));
    EXPECT_FALSE(clap->state->save(clap->plugin, nullptr));
    EXPECT_EQ(clap->saveState(), saved);

    for (const int64_t answer : {int64_t{-1}, int64_t{0}}) {
        Sink full;
        full.piece = 5;
        full.failAt = 10;
        full.answerWhenFull = answer;
        EXPECT_FALSE(save(*clap, full)) << answer;
    }
}

} // namespace

} // namespace kravlon_clap_test
