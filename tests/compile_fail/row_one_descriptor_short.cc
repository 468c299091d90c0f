// A plain word's row one descriptor short: SetSpecEnabled takes the spec ID
// and the switch, the row names only the spec ID. Were it to compile, the
// word would send "enabled": false whatever the command line said.
#include "cli/commands/method_word.h"
#include "product-sdk/compute.h"

namespace dux::cli {
namespace {

constexpr Opt kSpecID{"spec-id", "specID"};
constexpr Row kRows[] = {
    {"set-spec-enabled", "SetSpecEnabled", word<&sdk::ComputeService::SetSpecEnabled, kSpecID>},
};

}  // namespace

const Row* shortRow = kRows;

}  // namespace dux::cli
