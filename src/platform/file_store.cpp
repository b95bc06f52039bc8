/*
 * Lets stores that keep no temporary files inherit an empty cleanup.
 */
#include "platform/file_store.h"

namespace zubit {

void FileStore::RemoveTemporaries(const std::vector<std::string>&) {}

}  // namespace zubit
