#include "jobs/record_batches.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace kvr {
namespace {

class ThrowingSink final : public EventSink {
  public:
    void emit(std::string_view, Json) override { throw std::runtime_error("window gone"); }
};

TEST(RecordBatches, ASinkThatFailsLosesTheBatchNotTheScan) {
    ThrowingSink sink;
    RecordBatches batches(sink);
    for (std::size_t i = 0; i < RecordBatches::k_batch_records + 5; ++i) {
        MediaRecord record;
        record.path = "/m/a.mkv";
        EXPECT_NO_THROW(batches.add(i, std::move(record)));
    }
    // Counted as sent: the window compares the count with what reached it.
    EXPECT_EQ(batches.finish(), RecordBatches::k_batch_records + 5);
}

}  // namespace
}  // namespace kvr
