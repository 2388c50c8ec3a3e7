#pragma once

namespace lab {

class Lab;

// Every fake the `tivoro-lab` program runs, as one operator with one set of books
// (OperatorBooks): the cards any road issues, the points accounts and the gateway sessions are
// shared by every fake that reads or writes them. A new fake joins the lab with one line in
// startAll().
class FakeCatalog {
public:
    // The points a device gets when it first registers with the service.
    static constexpr int kWelcomePoints = 100;

    // `olderPointsEntries`: how many entries older than an account's own every points history the
    // service sends ends with (PointsDetailHandler::setOlderEntries).
    static void startAll(Lab& lab, int olderPointsEntries = 0);
};

} // namespace lab
