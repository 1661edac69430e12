#include "platform/unique_fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace platform {
namespace {

bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

struct Pipe {
  int read = -1, write = -1;
  Pipe() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) == 0) {
      read = ends[0];
      write = ends[1];
    }
  }
};

TEST(UniqueFd, ClosesWhenItsOwnerGoesOrTakesAnother) {
  Pipe p;
  ASSERT_TRUE(IsOpen(p.read) && IsOpen(p.write));
  {
    UniqueFd owner(p.read);
    EXPECT_TRUE(owner.Valid());
    EXPECT_EQ(owner.Get(), p.read);
  }
  EXPECT_FALSE(IsOpen(p.read));

  Pipe q;
  UniqueFd owner(p.write);
  owner.Reset(q.read);
  EXPECT_FALSE(IsOpen(p.write));
  EXPECT_TRUE(IsOpen(q.read));
  owner.Reset(q.read);  // the same descriptor again is not closed
  EXPECT_TRUE(IsOpen(q.read));

  int released = owner.Release();
  EXPECT_FALSE(owner.Valid());
  owner.Reset();
  EXPECT_TRUE(IsOpen(released));  // given up, not closed
  close(released);
  close(q.write);
}

TEST(UniqueFd, MovingHandsOwnershipOver) {
  Pipe p;
  UniqueFd first(p.read);
  UniqueFd second(std::move(first));
  EXPECT_FALSE(first.Valid());
  EXPECT_EQ(second.Get(), p.read);

  UniqueFd third(p.write);
  third = std::move(second);  // its own descriptor is closed, the moved one kept
  EXPECT_FALSE(IsOpen(p.write));
  EXPECT_EQ(third.Get(), p.read);
  { UniqueFd gone(std::move(third)); }
  EXPECT_FALSE(IsOpen(p.read));
}

// Callers report the failure that made them give a descriptor up after it is closed.
TEST(UniqueFd, ClosingKeepsErrnoAndCloseReportsItsOwnFailure) {
  Pipe p;
  {
    UniqueFd owner(p.read);
    errno = ENOSPC;
    owner.Reset();
    EXPECT_EQ(errno, ENOSPC);
    owner.Reset(p.write);
    errno = EACCES;
  }
  EXPECT_EQ(errno, EACCES);
  EXPECT_FALSE(IsOpen(p.write));

  Pipe q;
  UniqueFd owner(q.read);
  EXPECT_EQ(owner.Close(), 0);
  EXPECT_FALSE(owner.Valid());
  EXPECT_FALSE(IsOpen(q.read));
  EXPECT_EQ(owner.Close(), 0);  // nothing left to close
  close(q.write);
  UniqueFd stale(q.write);  // closed behind its owner's back
  EXPECT_EQ(stale.Close(), EBADF);
  EXPECT_EQ(UniqueFd(-5).Get(), -1);
}

}  // namespace
}  // namespace platform
