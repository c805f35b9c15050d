/*
 * Checks a ring buffer of stereo frames, two floats each, first on one thread with hand-counted
 * indices, then between a writing and a reading thread. The helpers make numbered frames and
 * gather what a visit hands out, so contents can be compared as plain vectors. The checks rest on
 * three positions that keep their order: released, read, written. Free space is counted from the
 * released one, available frames from the read one.
 */
#include "SpscRingBuffer.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// Each frame holds a number and then its negative, so swapped or shifted samples show up:
// frames(5, 2) gives 5, -5, 6, -6.
std::vector<float> frames(float first, size_t count)
{
    std::vector<float> out;
    for (size_t i = 0; i < count; ++i) {
        out.push_back(first + static_cast<float>(i));
        out.push_back(-(first + static_cast<float>(i)));
    }
    return out;
}

std::vector<float> collect(
    const SpscRingBuffer &ring, size_t offset, size_t count, int *pieces = nullptr)
{
    std::vector<float> out;
    // visit hands out contiguous runs, and n counts frames, hence 2 * n floats per run.
    ring.visit(offset, count, [&](const float *stereo, size_t n) {
        out.insert(out.end(), stereo, stereo + 2 * n);
        if (pieces) {
            ++*pieces;
        }
    });
    return out;
}

} // namespace

TEST(SpscRingBuffer, HoldsAPowerOfTwoAndNeverMore)
{
    SpscRingBuffer ring(1000);
    EXPECT_EQ(ring.capacity(), 1024U);
    const std::vector<float> many = frames(0, 1500);
    EXPECT_EQ(ring.write(many.data(), 1500), 1024U);
    EXPECT_EQ(ring.freeFrames(), 0U);
    EXPECT_EQ(ring.write(many.data(), 1), 0U);
    EXPECT_EQ(ring.availableFrames(), 1024U);
}

TEST(SpscRingBuffer, WrapsAroundInOrderInTwoPieces)
{
    SpscRingBuffer ring(8);
    const std::vector<float> first = frames(0, 6);
    ring.write(first.data(), 6);
    ring.consume(5);
    // Six written less five consumed leaves frame 5, so six more fit. They take slots 6 and 7,
    // then 0 to 3, and the seven frames come back as runs of three and four.
    const std::vector<float> second = frames(6, 6);
    EXPECT_EQ(ring.write(second.data(), 6), 6U);
    int pieces = 0;
    EXPECT_EQ(collect(ring, 0, 7, &pieces), frames(5, 7));
    EXPECT_EQ(pieces, 2);
    // Peeking past the read index leaves it where it is.
    EXPECT_EQ(collect(ring, 3, 2), frames(8, 2));
    EXPECT_EQ(ring.readIndex(), 5U);
}

TEST(SpscRingBuffer, SkipsForwardOnlyAndNeverPastWhatWasWritten)
{
    SpscRingBuffer ring(16);
    const std::vector<float> data = frames(0, 10);
    ring.write(data.data(), 10);
    ring.skipTo(4);
    EXPECT_EQ(ring.readIndex(), 4U);
    ring.skipTo(2);
    EXPECT_EQ(ring.readIndex(), 4U);
    ring.skipTo(1000);
    EXPECT_EQ(ring.readIndex(), 10U);
    EXPECT_EQ(ring.availableFrames(), 0U);
    // Passed over is not given back: that takes a release.
    EXPECT_EQ(ring.freeFrames(), 6U);
    ring.release(1000);
    EXPECT_EQ(ring.freeFrames(), 16U);
}

// What has been read stays until released, so reading can go back to it; a release never passes
// the read index, and going back never passes a release.
TEST(SpscRingBuffer, KeepsWhatWasReadUntilReleased)
{
    SpscRingBuffer ring(16);
    const std::vector<float> data = frames(0, 12);
    ring.write(data.data(), 12);
    ring.advance(8);
    // Advancing frees nothing: 16 - 12 = 4 frames stay free although eight have been read.
    EXPECT_EQ(ring.freeFrames(), 4U);
    ring.release(20);
    EXPECT_EQ(ring.consumedIndex(), 8U) << "released past the read index";
    ring.rewindTo(3);
    EXPECT_EQ(ring.readIndex(), 8U) << "went back past what was released";
    ring.advance(2);
    // The read index is 10 here. Releasing up to 9 leaves one read frame to go back to, and 16 -
    // (12 - 9) = 13 frames free.
    ring.release(9);
    ring.rewindTo(9);
    EXPECT_EQ(ring.readIndex(), 9U);
    ring.visit(0, 1, [](const float *stereo, size_t count) {
        ASSERT_EQ(count, 1U);
        EXPECT_EQ(stereo[0], 9.0F);
    });
    EXPECT_EQ(ring.freeFrames(), 13U);
}

// One thread writes a counting sequence in uneven pieces, another reads it: every frame arrives
// once, in order, intact.
TEST(SpscRingBuffer, CarriesEveryFrameInOrderBetweenTwoThreads)
{
    constexpr size_t kTotal = 400000;
    SpscRingBuffer ring(512);
    std::thread producer([&ring] {
        size_t sent = 0;
        size_t piece = 1;
        while (sent < kTotal) {
            std::vector<float> data;
            for (size_t i = 0; i < std::min(piece, kTotal - sent); ++i) {
                const auto value = static_cast<float>((sent + i) % 65536);
                data.insert(data.end(), {value, -value});
            }
            size_t done = 0;
            // Pieces grow past the 512 frames the ring holds, so a write may take only a part; the
            // rest is offered again after yielding to the reader.
            while (done < data.size() / 2) {
                done += ring.write(data.data() + 2 * done, data.size() / 2 - done);
                if (done < data.size() / 2) {
                    std::this_thread::yield();
                }
            }
            sent += done;
            piece = piece % 700 + 37;
        }
    });
    size_t received = 0;
    bool intact = true;
    while (received < kTotal) {
        const size_t available = ring.availableFrames();
        if (available == 0) {
            std::this_thread::yield();
            continue;
        }
        ring.visit(0, available, [&](const float *stereo, size_t n) {
            for (size_t i = 0; i < n; ++i) {
                const auto expected = static_cast<float>((received + i) % 65536);
                intact = intact && stereo[2 * i] == expected && stereo[2 * i + 1] == -expected;
            }
            // Moving on per run lets the second run of a wrapped visit continue the expected
            // sequence.
            received += n;
        });
        // Consumed only after the comparison, or the producer could overwrite frames still being
        // read.
        ring.consume(available);
    }
    producer.join();
    EXPECT_TRUE(intact);
    EXPECT_EQ(received, kTotal);
}
