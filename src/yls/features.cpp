#include "yls/features.h"

#include "yls/server.h"

namespace yls {

json feature_capabilities() { return json::object(); }

bool answer_feature(const Server&, const std::string&, const json&, json&) { return false; }

}  // namespace yls
