// A view of the job as the page asks for it: which inks print, each spot ink's solidity,
// the ink-limit overlay. The page sends it as query parameters; every value is checked
// against the job before anything is rendered, and a bad one is refused with a message.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavproof {

// What a view may be: one entry per channel of the job (process inks first).
struct ViewBounds {
    std::vector<bool> defaultOn;          // as the command line set it
    std::vector<bool> definable;          // false for a spot ink without a definition
    std::vector<double> defaultSolidity;  // spot inks' solidity from their definitions
    double defaultTacLimit = 300;
    double maxTacLimit = 400;  // 100 % a plate
};

struct ViewRequest {
    std::vector<bool> inkOn;       // one a channel
    std::vector<double> solidity;  // one a channel; process entries unused
    bool tacOverlay = false;
    double tacLimit = 300;

    bool operator==(const ViewRequest&) const = default;
};

// A parameter the page sent that cannot be used; the message says which and why.
class ViewError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The parameters (as the HTTP layer split them) that describe a view:
//   on=0,1,2,3,5   the channels that print (absent: as the command line set them)
//   sol=4:0.5,5:1  solidity of spot channels, 0..1 (absent: the definition's)
//   tac=1          the ink-limit overlay, limit=PCT its limit (absent: the command line's)
// Other names in `ignored` are passed over; any other name is an error.
using QueryParameters = std::multimap<std::string, std::string>;
ViewRequest ParseView(const QueryParameters& parameters, const ViewBounds& bounds,
                      const std::vector<std::string>& ignored = {});

// The view as query parameters again (for tests and for the page's own links).
std::string ViewQuery(const ViewRequest& view, const ViewBounds& bounds);

// A whole number in [low, high] given as parameter `name`; throws a ViewError.
int64_t ParseBoundedInteger(const QueryParameters& parameters, const std::string& name, int64_t low, int64_t high);

}  // namespace tavproof
