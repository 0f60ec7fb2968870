#pragma once
// What the pointer-test window helper tells the library, one line each on the helper's
// standard output, in this order: `ready` once it runs, then (after the library's `open`)
// `mapped`, any presses and releases, and exactly one result (`result nodisplay` without
// `mapped`). Anything else, or out of this order, is a broken helper. Its standard error is
// free text, which the library shows as debug lines.
namespace windowreport {

inline constexpr char ready[] = "ready";
inline constexpr char mapped[] = "mapped";
inline constexpr char pushedLeft[] = "pushed left";
inline constexpr char pushedRight[] = "pushed right";
inline constexpr char releasedLeft[] = "released left";
inline constexpr char releasedRight[] = "released right";

inline constexpr char passed[] = "result passed";
inline constexpr char timeElapsed[] = "result timeout";
inline constexpr char closed[] = "result closed";
inline constexpr char canceled[] = "result canceled";
inline constexpr char escaped[] = "result escape";
inline constexpr char noDisplay[] = "result nodisplay";
inline constexpr char displayLost[] = "result displaylost";

}  // namespace windowreport

// What the library tells the helper on its standard input, one line each: "open SECONDS"
// opens the window for that time limit. The end of the input closes the window (a cancel),
// or before `open` ends the helper at once.
// A helper started with the argument `watched` leaves each press and release it reports to
// the library's verdict (which device made it, the library tells from the kernel's event
// nodes): "accept pushed left", "accept released right", or "reject pushed left TEXT" with
// the reason to show under that side's picture. It reports only real presses then, never the
// second press GTK adds to a double click.
namespace windowcontrol {

inline constexpr char open[] = "open";
inline constexpr char watched[] = "watched";
inline constexpr char accept[] = "accept";
inline constexpr char reject[] = "reject";

}  // namespace windowcontrol
