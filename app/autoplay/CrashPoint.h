#pragma once

// A file system layer over SQLite's own that kills the process (SIGKILL, as a crash would)
// just before its Nth write to any file, so a test can stop the game between any two writes
// of the store and check what the file holds afterwards.
namespace crashpoint {

// From now on, the process dies just before its `nth` write (1 = the next); 0 or less: never.
void Install(long long nth);

}  // namespace crashpoint
