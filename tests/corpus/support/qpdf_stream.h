// The decoded stream data of one object as qpdf reports it, for comparing ours against it.
// qpdf runs through posix_spawn with its arguments passed as they are (no shell).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace corpus {

// `qpdf --show-object=N,G --filtered-stream-data FILE`: the bytes written, or nullopt when
// qpdf could not be run or did not exit with 0 (errors, or warnings such as a recovered file).
std::optional<std::string> QpdfFilteredStream(const std::string& qpdf, const std::string& file, int32_t number,
                                              int32_t generation);

}  // namespace corpus
