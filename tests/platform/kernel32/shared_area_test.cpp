// The areas the processes of one machine root share: a file left by an older build, of another
// layout, is made anew unless a live process still maps it.
#include <winplat/shared.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

TEST(SharedAreas, AnOlderLayoutIsMadeAnewUnlessALiveProcessMapsIt) {
  winplat::FreshRoot root;
  constexpr size_t kHeader = 256, kData = 64;
  // The older files: one too short for any header, and one whose header (the ready mark at 0,
  // the size of its data at 8) gives another size.
  std::vector<unsigned char> short_file(40, 0xA5);
  std::vector<unsigned char> other_size(kHeader + 32, 0);
  const uint32_t ready = 0x57504C53;
  const uint64_t size = 32;
  std::memcpy(other_size.data(), &ready, sizeof ready);
  std::memcpy(other_size.data() + 8, &size, sizeof size);
  struct Case {
    const char* name;
    const std::vector<unsigned char>& bytes;
  } cases[] = {{"old-short", short_file}, {"old-size", other_size}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = winplat::shared_objects_dir() + "/" + c.name;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, c.bytes.data(), c.bytes.size()), static_cast<ssize_t>(c.bytes.size()));
    // This process maps the old file as a live user of it would: the area is refused and the
    // file left alone.
    void* used = ::mmap(nullptr, c.bytes.size(), PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    ASSERT_NE(used, MAP_FAILED);
    EXPECT_EQ(winplat::shared_area(c.name, kData), nullptr);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(static_cast<size_t>(st.st_size), c.bytes.size());
    ::munmap(used, c.bytes.size());
    // Nobody uses it: it is replaced by an area of this layout, empty.
    winplat::SharedArea* a = winplat::shared_area(c.name, kData);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->size(), kData);
    const std::vector<unsigned char> zeros(kData, 0);
    EXPECT_EQ(std::memcmp(a->data(), zeros.data(), kData), 0);
    {
      winplat::SharedLock g(*a);
      static_cast<unsigned char*>(a->data())[0] = 7;
    }
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(static_cast<size_t>(st.st_size), kHeader + kData);
  }
}
