// Records handed back as `reuse`: which buffers are kept, which grow, and what a failed
// load leaves behind.
#include <gtest/gtest.h>

#include <cstdlib>

#include "TgaTestSupport.h"
#include "image/Tga.h"
#include "image/TgaMemory.h"

namespace panomix::test {
namespace {

TgaImage* Load(const Picture& picture, bool bottomUp, TgaImage* reuse, TgaRefusal* why = nullptr) {
  return LoadBytes(MakePictureFile(picture, false, bottomUp), StreamKind::kSeekable, reuse, why);
}

TEST(TgaReuseTest, SmallerImageKeepsThePlaneLargerOneReplacesIt) {
  TgaPtr image(Load(MakePicture(8, 8, 24, 1), false, nullptr));
  ASSERT_NE(image, nullptr);
  const std::uint8_t* plane = image->pixels;
  EXPECT_EQ(image->pixelCapacity, 8u * 8 * 3);

  const Picture smaller = MakePicture(4, 4, 16, 2);
  ASSERT_EQ(Load(smaller, false, image.get()), image.get());
  EXPECT_EQ(image->pixels, plane);
  EXPECT_EQ(image->pixelCapacity, 8u * 8 * 3);
  EXPECT_EQ(PlaneOf(*image), smaller.plane);

  const Picture larger = MakePicture(16, 9, 24, 3);
  ASSERT_EQ(Load(larger, false, image.get()), image.get());
  EXPECT_GE(image->pixelCapacity, 16u * 9 * 3);
  EXPECT_EQ(PlaneOf(*image), larger.plane);
}

// A large plane kept from a 24-bit load, then a small and a larger 32-bit image: the alpha
// plane kept from the small one must grow for the larger one.
TEST(TgaReuseTest, AlphaPlaneGrowsWithTheImage) {
  TgaPtr image(Load(MakePicture(16, 16, 24, 1), false, nullptr));
  ASSERT_NE(image, nullptr);
  for (int side : {2, 12, 5}) {
    SCOPED_TRACE(side);
    const Picture picture = MakePicture(side, side, 32, side);
    ASSERT_EQ(Load(picture, true, image.get()), image.get());
    EXPECT_GE(image->alphaCapacity, static_cast<std::uint32_t>(side * side));
    EXPECT_EQ(PlaneOf(*image), picture.plane);
    EXPECT_EQ(AlphaOf(*image), picture.alpha);
  }
  ASSERT_EQ(Load(MakePicture(3, 3, 16, 9), false, image.get()), image.get());
  EXPECT_EQ(image->alpha, nullptr);
  EXPECT_EQ(image->alphaCapacity, 0u);
}

TEST(TgaReuseTest, RowScratchIsKeptUntilARowNoLongerFits) {
  TgaPtr image(Load(MakePicture(4, 2, 24, 1), true, nullptr));
  ASSERT_NE(image, nullptr);
  const std::uint8_t* scratch = image->rowScratch;
  EXPECT_EQ(image->rowScratchCapacity, 4u * 3);

  ASSERT_EQ(Load(MakePicture(6, 3, 16, 2), true, image.get()), image.get());
  EXPECT_EQ(image->rowScratch, scratch);
  EXPECT_EQ(image->rowScratchCapacity, 4u * 3);

  const Picture wider = MakePicture(9, 3, 24, 3);
  ASSERT_EQ(Load(wider, true, image.get()), image.get());
  EXPECT_GE(image->rowScratchCapacity, 9u * 3);
  EXPECT_EQ(PlaneOf(*image), wider.plane);
}

TEST(TgaReuseTest, RefusedLoadLeavesARecordThatCanBeLoadedAgain) {
  const Picture picture = MakePicture(6, 4, 32, 5);
  TgaPtr image(Load(picture, true, nullptr));
  ASSERT_NE(image, nullptr);
  Bytes cut = MakePictureFile(MakePicture(20, 20, 32, 6), true, true);
  cut.resize(cut.size() / 2);
  TgaRefusal why = TgaRefusal::kNone;
  EXPECT_EQ(LoadBytes(cut, StreamKind::kUnseekable, image.get(), &why), nullptr);
  EXPECT_EQ(why, TgaRefusal::kTruncatedPixels);
  ASSERT_EQ(Load(picture, false, image.get()), image.get());
  EXPECT_EQ(PlaneOf(*image), picture.plane);
  EXPECT_EQ(AlphaOf(*image), picture.alpha);
}

// Lets a given number of allocations succeed, then fails every one after them.
class AllocationsFailAfter {
 public:
  explicit AllocationsFailAfter(int succeeding) {
    left_ = succeeding;
    previous_ = SetTgaAllocateFunction(&Allocate);
  }
  ~AllocationsFailAfter() { SetTgaAllocateFunction(previous_); }

 private:
  static void* Allocate(std::size_t size) { return left_-- > 0 ? std::malloc(size) : nullptr; }
  static thread_local int left_;
  TgaAllocateFunction previous_;
};
thread_local int AllocationsFailAfter::left_ = 0;

// Counts the allocations made while it lives.
class AllocationCounter {
 public:
  AllocationCounter() {
    count_ = 0;
    previous_ = SetTgaAllocateFunction(&Allocate);
  }
  ~AllocationCounter() { SetTgaAllocateFunction(previous_); }
  int Count() const { return count_; }

 private:
  static void* Allocate(std::size_t size) {
    ++count_;
    return std::malloc(size);
  }
  static thread_local int count_;
  TgaAllocateFunction previous_;
};
thread_local int AllocationCounter::count_ = 0;

// A record handed back is refilled in place: loading another image of the same size and
// kind allocates nothing, whichever buffers the kind needs.
TEST(TgaReuseTest, ReloadOfLikeSizeAllocatesNothing) {
  for (int bits : {16, 24, 32}) {
    for (bool runLength : {false, true}) {
      SCOPED_TRACE(testing::Message() << bits << " bits" << (runLength ? ", run-length" : ""));
      TgaPtr image(LoadBytes(MakePictureFile(MakePicture(40, 30, bits, 1), runLength, true),
                             StreamKind::kSeekable, nullptr, nullptr));
      ASSERT_NE(image, nullptr);
      const Picture next = MakePicture(40, 30, bits, 2);
      const Bytes file = MakePictureFile(next, runLength, true);
      AllocationCounter counter;
      ASSERT_EQ(LoadBytes(file, StreamKind::kSeekable, image.get(), nullptr), image.get());
      EXPECT_EQ(counter.Count(), 0);
      EXPECT_EQ(PlaneOf(*image), next.plane);
      EXPECT_EQ(AlphaOf(*image), next.alpha);
    }
  }
}

// A new 32-bit bottom-up record needs the record, the plane, the alpha plane and the row
// scratch; failing any of them refuses the load and releases what was allocated (the
// sanitizer build checks for leaks).
TEST(TgaReuseTest, FailedAllocationOfANewRecordRefusesTheLoad) {
  const Picture picture = MakePicture(5, 3, 32, 4);
  const Bytes file = MakePictureFile(picture, true, true);
  int succeeding = 0;
  for (;; ++succeeding) {
    ASSERT_LT(succeeding, 10) << "the load never succeeded";
    TgaRefusal why = TgaRefusal::kNone;
    TgaImage* image = nullptr;
    {
      AllocationsFailAfter fail(succeeding);
      image = LoadBytes(file, StreamKind::kSeekable, nullptr, &why);
    }
    if (image != nullptr) {
      EXPECT_EQ(PlaneOf(*image), picture.plane);
      TgaFree(image);
      break;
    }
    EXPECT_EQ(why, TgaRefusal::kOutOfMemory) << TgaRefusalText(why);
  }
  EXPECT_GE(succeeding, 4);
}

TEST(TgaReuseTest, FailedAllocationKeepsAHandedBackRecordConsistent) {
  TgaPtr image(Load(MakePicture(8, 8, 24, 1), false, nullptr));
  ASSERT_NE(image, nullptr);
  const Picture withAlpha = MakePicture(4, 4, 32, 2);
  TgaRefusal why = TgaRefusal::kNone;
  {
    // The plane fits, so the only allocation is the alpha plane's.
    AllocationsFailAfter fail(0);
    EXPECT_EQ(Load(withAlpha, false, image.get(), &why), nullptr);
  }
  EXPECT_EQ(why, TgaRefusal::kOutOfMemory);
  EXPECT_EQ(image->pixels, nullptr);
  EXPECT_EQ(image->pixelCapacity, 0u);
  EXPECT_EQ(image->alpha, nullptr);
  EXPECT_EQ(image->alphaCapacity, 0u);

  ASSERT_EQ(Load(withAlpha, false, image.get()), image.get());
  EXPECT_EQ(PlaneOf(*image), withAlpha.plane);

  const Picture wider = MakePicture(4, 4, 24, 4);
  image.reset(Load(wider, false, nullptr));
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(Load(MakePicture(2, 2, 24, 3), true, image.get()), image.get());
  ASSERT_NE(image->rowScratch, nullptr);
  {
    // The plane fits; only the row scratch, too short for the wider rows, is replaced.
    AllocationsFailAfter fail(0);
    EXPECT_EQ(Load(wider, true, image.get(), &why), nullptr);
  }
  EXPECT_EQ(why, TgaRefusal::kOutOfMemory);
  EXPECT_EQ(image->rowScratch, nullptr);
  EXPECT_EQ(image->rowScratchCapacity, 0u);
  ASSERT_EQ(Load(wider, true, image.get()), image.get());
  EXPECT_EQ(PlaneOf(*image), wider.plane);
}

}  // namespace
}  // namespace panomix::test
