#pragma once

// An exclusive advisory lock on the region from the descriptor's position over as many bytes
// as the file is long (the whole file from the start); waits until it is free. lockf's result.
int lockfile(int fd);
// Releases that region; lockf's result.
int unlockfile(int fd);
