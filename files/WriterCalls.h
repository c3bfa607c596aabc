// The system calls through which SafeFileWriter reaches the disk on POSIX systems, in one table,
// so that a test can put its own in and see which calls are made and in what order: the order
// (data stored before the name, the name before the folder is stored) is what makes a write
// safe, and nothing else shows it.
#pragma once

#include <sys/types.h>

namespace file_data {

struct WriterCalls {
    int (*open)(const char* path, int flags, mode_t mode);
    int (*fchmod)(int file, mode_t mode);
    ssize_t (*write)(int file, const void* bytes, size_t count);
    int (*fsync)(int file);
    int (*close)(int file);
    int (*linkat)(int from_folder, const char* from, int to_folder, const char* to, int flags);
    int (*rename)(const char* from, const char* to);
};

// The table that every SafeFileWriter uses; the system's own calls unless a test changed it.
WriterCalls& WriterSystemCalls();

}  // namespace file_data
