/*
 * Tests BaseObject's reference counting and byte accounting. Each object made with new records its
 * own size both in GetSize and in the shared GetTotalBytes total. Alloc and Free move bytes in and
 * out of both counts. Destroying an object that still holds references writes a warning to the
 * debug output sink, and DebugCapture collects that text for comparison. Tests compare the total
 * before and after an action rather than with a fixed value, because other objects may already
 * count toward it.
 */
#include "foundation/BaseObject.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "foundation/DebugOutput.h"

namespace panomix {
namespace {

// Captures what is sent to the debugger's channel while it lives.
class DebugCapture {
 public:
  DebugCapture() {
    // SetDebugOutputSink returns the sink it replaces; that sink is kept so the destructor can put
    // it back.
    previous_ = SetDebugOutputSink([this](std::string_view text) { text_ += text; });
  }
  ~DebugCapture() { SetDebugOutputSink(previous_); }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
  DebugSink previous_;
};

struct Small : BaseObject {
  int payload = 0;
};

// Sized so that its own allocation is the 2320 bytes of the warning example.
struct Sized2320 : BaseObject {
  // The BaseObject part is subtracted so that the whole struct is 2320 bytes; the static_assert
  // below fails if padding changes that.
  char pad[2320 - sizeof(BaseObject)] = {};
};
static_assert(sizeof(Sized2320) == 2320);

TEST(BaseObjectTest, NewObjectCountsItsOwnAllocation) {
  const std::int32_t before = BaseObject::GetTotalBytes();
  Small* object = new Small;
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->GetRefCount(), 1u);
  EXPECT_EQ(object->GetSize(), static_cast<std::int32_t>(sizeof(Small)));
  // The total rises by exactly sizeof(Small), the same figure GetSize reports, so the allocator
  // counts the object's own size.
  EXPECT_EQ(BaseObject::GetTotalBytes(), before + static_cast<std::int32_t>(sizeof(Small)));
  object->Release();
  EXPECT_EQ(BaseObject::GetTotalBytes(), before);
}

TEST(BaseObjectTest, LastReleaseDeletesWithoutWarning) {
  DebugCapture capture;
  const std::int32_t before = BaseObject::GetTotalBytes();
  Small* object = new Small;
  // A new object starts at a count of 1, so AddRef returns 2 and each Release returns the count
  // left.
  EXPECT_EQ(object->AddRef(), 2u);
  EXPECT_EQ(object->Release(), 1u);
  // Dropping to 0 deletes the object and gives its bytes back to the total; no warning, since no
  // reference was left.
  EXPECT_EQ(object->Release(), 0u);
  EXPECT_EQ(BaseObject::GetTotalBytes(), before);
  EXPECT_EQ(capture.Text(), "");
}

TEST(BaseObjectTest, DeleteWithReferencesLeftWarnsWithCountAddressAndSize) {
  DebugCapture capture;
  const std::int32_t before = BaseObject::GetTotalBytes();
  Sized2320* object = new Sized2320;
  char expected[200];
  // The warning prints the address of the BaseObject subobject and a count of 1, because delete
  // bypasses Release.
  std::snprintf(expected, sizeof expected,
                "WARNING: BaseObject was deleted without Release()! (Cnt: 1) Loc: %p, Size: 2320 "
                "bytes.\n",
                static_cast<void*>(static_cast<BaseObject*>(object)));
  delete object;
  EXPECT_EQ(capture.Text(), expected);
  EXPECT_EQ(BaseObject::GetTotalBytes(), before);
}

TEST(BaseObjectTest, AllocAndFreeBalanceObjectAndTotal) {
  Small* object = new Small;
  const std::int32_t size = object->GetSize();
  const std::int32_t total = BaseObject::GetTotalBytes();

  void* block = object->Alloc(100);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(object->GetSize(), size + 100);
  EXPECT_EQ(BaseObject::GetTotalBytes(), total + 100);

  object->Free(block);
  // Freeing null is expected to leave both counts as they are.
  object->Free(nullptr);
  EXPECT_EQ(object->GetSize(), size);
  EXPECT_EQ(BaseObject::GetTotalBytes(), total);
  object->Release();
}

TEST(BaseObjectTest, BlockFreedThroughAnotherObjectKeepsTotalRight) {
  Small* a = new Small;
  Small* b = new Small;
  const std::int32_t sizeA = a->GetSize();
  const std::int32_t sizeB = b->GetSize();
  const std::int32_t total = BaseObject::GetTotalBytes();

  void* block = a->Alloc(64);
  // The bytes come off the object that frees them: the total balances, but b ends 64 below its own
  // size and a stays 64 above.
  b->Free(block);
  EXPECT_EQ(BaseObject::GetTotalBytes(), total);
  EXPECT_EQ(a->GetSize(), sizeA + 64);
  EXPECT_EQ(b->GetSize(), sizeB - 64);
  a->Release();
  b->Release();
}

TEST(BaseObjectTest, FailedAllocChangesNothing) {
  Small* object = new Small;
  const std::int32_t size = object->GetSize();
  const std::int32_t total = BaseObject::GetTotalBytes();
  // A 1 TiB request is expected to fail, return null and leave both counts unchanged.
  EXPECT_EQ(object->Alloc(std::size_t{1} << 40), nullptr);
  EXPECT_EQ(object->GetSize(), size);
  EXPECT_EQ(BaseObject::GetTotalBytes(), total);
  object->Release();
}

struct Holder : BaseObject {
  Small inner;
};

TEST(BaseObjectTest, ObjectsNotMadeByTheClassAllocatorCountNoBytes) {
  DebugCapture capture;
  {
    Small onStack;
    // Not made through the class's new, so it counts 0 bytes, and its destructor still sees the
    // starting count of 1.
    EXPECT_EQ(onStack.GetSize(), 0);
  }
  // Destroyed with its one reference left, so it reports itself, with no bytes.
  EXPECT_NE(capture.Text().find("(Cnt: 1)"), std::string::npos);
  EXPECT_NE(capture.Text().find("Size: 0 bytes."), std::string::npos);

  Holder* holder = new Holder;
  EXPECT_EQ(holder->GetSize(), static_cast<std::int32_t>(sizeof(Holder)));
  // A member subobject also counts 0; its bytes are already inside sizeof(Holder).
  EXPECT_EQ(holder->inner.GetSize(), 0);
  holder->Release();
}

}  // namespace
}  // namespace panomix
