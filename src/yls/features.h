#pragma once
// The requests about a program: navigation, hover, completion, symbols, tokens.
#include <string>

#include "yls/json_rpc.h"

namespace yls {

class Server;

/// The capabilities of the requests below, for the answer to initialize.
json feature_capabilities();
/// Answers a request about the program; false when the method is not one of them. Throws
/// RequestError for a request that is refused.
bool answer_feature(const Server& server, const std::string& method, const json& params,
                    json& result);

/// The semantic token types and modifiers, and the tokens of a document (semantic.cpp).
json semantic_legend();
json semantic_tokens(const Server& server, const json& params);

}  // namespace yls
