#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <optional>
#include <string>

#include "posix/FileDescriptor.h"

namespace fm {

// A file opened only where it is a regular one, and read whole with a cap: a FIFO, a socket or a
// device in its place would hold the program up or feed it without end, and one file larger
// than the cap swamps the memory. It tells the step that failed and its errno, and each caller
// words them in its own errors.
class RegularFile final {
public:
    enum class Failure {
        None,
        // The open, or the fstat of the open file, failed: error() says why.
        Open,
        // What stands there is no regular file.
        NotRegular,
        // The file holds more than readAtMost() was allowed to read.
        TooLarge,
        // A read failed: error() says why.
        Read,
    };

    // Opens `name` in the open folder `folder` (AT_FDCWD: a path of the working folder's, or an
    // absolute one) with `flags`, and mode 0666 where they create it; O_NOFOLLOW in them refuses
    // a symbolic link with ELOOP. Never waits on what it opens, nor takes a terminal for the
    // program's own. Keeps no descriptor of what it refuses.
    RegularFile(int folder, const std::string& name, int flags);

    Failure failure() const noexcept { return failure_; }
    // The errno of the call that failed, 0 where none did.
    int error() const noexcept { return error_; }
    // What fstat says of the open file.
    const struct stat& status() const noexcept { return status_; }
    int get() const noexcept { return fd_.get(); }
    // The descriptor, for a caller that keeps the file open.
    FileDescriptor release() noexcept { return std::move(fd_); }

    // The bytes of the whole file, from its start to its end, however many reads that takes and
    // whatever fstat said of its size, for it may grow meanwhile; nothing where the file is
    // refused, holds more than `largest` bytes, or a read fails, as failure() then says.
    std::optional<std::string> readAtMost(std::size_t largest);

private:
    void fail(Failure failure, int error) noexcept;

    FileDescriptor fd_;
    struct stat status_ {};
    Failure failure_ = Failure::None;
    int error_ = 0;
};

}  // namespace fm
