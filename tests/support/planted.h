#pragma once
// Places where a write to a path the user chose must not go, made as
// another user plants them (as root: by the other user, 65534; otherwise
// the nearest a user can make alone, which the writers treat alike), and
// places of the user's own where it must go: one table for every writer
// that writes a file in place.
#include <string>
#include <vector>

#include "tests/support/testutil.h"

namespace brtest {

// The names in a folder, sorted, "." and ".." left out.
std::vector<std::string> Names(const std::string& folder);

struct PlantedCase {
    std::string what;
    std::string path;   // the path the writer is given
    std::string error;  // what the writer must say; empty: it writes
    std::string lands;  // where the bytes must land when it writes
};

class PlantedPlaces {
public:
    // Makes the places in `dir`, which must outlive this object.
    explicit PlantedPlaces(const TempDir& dir);
    ~PlantedPlaces();
    PlantedPlaces(const PlantedPlaces&) = delete;
    PlantedPlaces& operator=(const PlantedPlaces&) = delete;

    const std::vector<PlantedCase>& Cases() const { return m_cases; }
    // The FIFO without a reader, on which a writer that does not refuse it
    // would block (for a FifoGuard).
    const std::string& LoneFifo() const { return m_loneFifo; }
    // What a write changed that no write may change: the user's files that
    // the planted names lead to, their private folder, the FIFOs, the
    // device, what the FIFO's reader got. Empty when nothing.
    std::string Damage() const;

private:
    std::vector<PlantedCase> m_cases;
    std::string m_victim;
    std::string m_private;
    std::string m_loose;
    std::vector<std::string> m_baits;  // the other user's files at names a save goes to
    std::string m_loneFifo;
    std::string m_readFifo;
    int m_reader = -1;
};

} // namespace brtest
