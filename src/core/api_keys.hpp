#pragma once

#include <string>

#include "core/error.hpp"

namespace orvanta {

// The two outside-service keys the user can store.
enum class ApiKey { OpenAlex, OpenAI };

// The environment variable a key is seeded from, and its file in the data folder.
const char* apiKeyEnvironmentName(ApiKey key);
const char* apiKeyFileName(ApiKey key);

// The process's key store. Keys live here, behind a mutex, instead of in the
// environment: threads read them at every use, and the environment must not
// change while threads run.
std::string configuredKey(ApiKey key);  // trimmed; empty when not configured
void setConfiguredKey(ApiKey key, const std::string& value);

std::string configuredOpenAlexKey();
std::string configuredOpenAIKey();

// Seeds the store from OPENALEX_API_KEY and OPENAI_API_KEY; called once at
// start, before any other thread runs.
void seedKeysFromEnvironment();

// Loads a stored key from the data folder unless one is already configured.
// A missing or unreadable file is ignored.
void loadStoredKey(const std::string& dataDir, ApiKey key);

// Stores a non-empty key (a private file written through a temporary name,
// in a folder created private when missing) and configures it; an empty key
// deletes the file and clears the configured key. Returns a write or
// removal error, and then leaves the file and the configured key as they were.
Status saveKey(const std::string& dataDir, ApiKey key, const std::string& value);

}  // namespace orvanta
