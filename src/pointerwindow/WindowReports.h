#pragma once
// What the pointer-test window helper tells the library, one line each on the helper's
// standard output, in this order: `mapped`, then any presses and releases, then exactly one
// result (`result nodisplay` without `mapped`). Anything else, or out of this order, is a
// broken helper. Its standard error is free text, which the library shows as debug lines.
namespace windowreport {

inline constexpr char mapped[] = "mapped";
inline constexpr char pushedLeft[] = "pushed left";
inline constexpr char pushedRight[] = "pushed right";
inline constexpr char releasedLeft[] = "released left";
inline constexpr char releasedRight[] = "released right";

inline constexpr char passed[] = "result passed";
inline constexpr char timeElapsed[] = "result timeout";
inline constexpr char closed[] = "result closed";
inline constexpr char canceled[] = "result canceled";
inline constexpr char noDisplay[] = "result nodisplay";
inline constexpr char displayLost[] = "result displaylost";

}  // namespace windowreport
