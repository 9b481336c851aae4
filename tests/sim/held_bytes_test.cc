// What the service counts for a connection is what it has allocated for it: a string's room,
// not its length, and each queued piece's bookkeeping.
#include <gtest/gtest.h>

#include <string>

#include "sim/base/held_bytes.h"
#include "sim/service/connection.h"
#include "sim/service/output_queue.h"

namespace {

using vqtsim::Connection;
using vqtsim::HeapBytes;

TEST(HeapBytes, CountsRoomNotLength) {
  EXPECT_EQ(HeapBytes(std::string()), 0u);
  EXPECT_EQ(HeapBytes(std::string("prompt")), 0u);  // inside the string object
  std::string grown;
  for (int i = 0; i < 1000; ++i) grown += 'x';
  EXPECT_GT(grown.capacity(), grown.size());
  EXPECT_GT(HeapBytes(grown), grown.capacity());
  grown.clear();  // the room stays
  EXPECT_GT(HeapBytes(grown), 1000u);
}

// A line of 1 MiB arriving in reads holds at most the line and one read, where a string left to
// grow by itself would reserve twice the line.
TEST(ConnectionInput, HoldsALongLineInItsOwnRoomAndGivesItBack) {
  Connection connection;
  const std::string read(vqtsim::kReadBytes, 'x');
  while (connection.input.size() < vqtsim::kMaxLineBytes) {
    connection.Append(read.data(), read.size());
  }
  connection.Append(read.data(), read.size());  // one read over the line limit
  EXPECT_LE(connection.input.capacity(), vqtsim::kMaxInputBytes);
  EXPECT_GE(connection.HeldBytes(), vqtsim::kConnectionBytes + connection.input.capacity());

  connection.Append("\n", 1);
  EXPECT_LE(connection.input.capacity(), vqtsim::kMaxInputBytes + 1);
  ASSERT_TRUE(connection.NextLine().has_value());
  connection.ShrinkInput();
  EXPECT_EQ(connection.input, "");
  EXPECT_EQ(connection.HeldBytes(), vqtsim::kConnectionBytes);
}

TEST(OutputQueueHeld, CountsEachPieceAndItsBytes) {
  vqtsim::OutputQueue queue;
  const auto now = vqtsim::Clock::now();
  EXPECT_EQ(queue.HeldBytes(), 0u);
  for (int i = 0; i < 1000; ++i) queue.Push("\ncli> ", now);
  EXPECT_EQ(queue.PendingBytes(), 6000u);
  EXPECT_GE(queue.HeldBytes(), 1000 * sizeof(std::string));  // far more than the 6000 bytes
  const std::size_t small = queue.HeldBytes();
  queue.Push(std::string(1 << 20, 'a'), now);
  EXPECT_GT(queue.HeldBytes(), small + (1u << 20));
  // A repeated piece is held once.
  const std::size_t before = queue.HeldBytes();
  queue.PushRepeated(std::string(64 * 1024, 'f'), 1000, now);
  EXPECT_LT(queue.HeldBytes() - before, 65 * 1024u);
  queue.Clear();
  EXPECT_EQ(queue.HeldBytes(), 0u);
  EXPECT_EQ(queue.PendingBytes(), 0u);
}

}  // namespace
