/*
 * Covers the edits made to the content security policy before a page gets it: hashes of injected
 * scripts are added to script-src, and the media scheme's sources are replaced by an HTTP origin
 * with a port. Both edits take the policy as text and return a new text, so the tests compare
 * whole strings, including order and spacing. The production policy is taken from the built
 * context and pinned in full.
 */
#include "shell/csp.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "shell/context.hpp"

namespace dubdesk {
namespace {

TEST(Csp, ScriptHashSourceIsTheBase64OfTheSha256) {
  // SHA-256 of the empty text and of "abc", the standard test vectors.
  EXPECT_EQ(script_hash_source(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  EXPECT_EQ(script_hash_source("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
  // 32 hash bytes make 44 base64 characters; with the 8 of 'sha256- in front and the closing quote
  // that is 53, whatever the script's length.
  EXPECT_EQ(script_hash_source("window.x = 1;").size(), 53u);
}

TEST(Csp, HashesGoIntoScriptSrcAndNowhereElse) {
  const std::vector<std::string> two = {"'sha256-AAA='", "'sha256-BBB='"};
  const std::vector<std::string> none;
  struct Case {
    std::string policy;
    // A pointer, so that the cases share the two lists above, which must outlive them.
    const std::vector<std::string>* hashes;
    std::string expected;
  };
  // The hashes go after the sources already there, and the space before a semicolon is dropped, as
  // the third case shows. A policy without script-src does not gain one.
  const std::vector<Case> cases = {
      {"default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'", &two,
       "default-src 'self'; script-src 'self' 'sha256-AAA=' 'sha256-BBB='; style-src 'self' "
       "'unsafe-inline'"},
      {"script-src 'self'", &two, "script-src 'self' 'sha256-AAA=' 'sha256-BBB='"},
      {"default-src 'self'; script-src 'self' ; object-src 'none'", &two,
       "default-src 'self'; script-src 'self' 'sha256-AAA=' 'sha256-BBB='; object-src 'none'"},
      // Names that only begin like it, and other directives, are left alone.
      {"script-src-elem 'self'; worker-src 'self'", &two, "script-src-elem 'self'; worker-src 'self'"},
      {"default-src 'self'; script-src 'self'", &none, "default-src 'self'; script-src 'self'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(policy_with_script_hashes(c.policy, *c.hashes), c.expected) << c.policy;
  }
}

TEST(Csp, TheProductionPolicyGainsTheInjectedScriptOnly) {
  auto context = build_context(product_assets());
  ASSERT_TRUE(context);
  // A browser matches the hash against the exact script text, so even one changed space in the
  // injected script needs a new hash.
  const std::vector<std::string> hashes = {script_hash_source("injected();")};
  const std::string policy =
      policy_with_script_hashes(context->content_security_policy, hashes);
  EXPECT_EQ(policy,
            "default-src 'self'; connect-src ipc: http://ipc.localhost http://studio.localhost "
            "studio://localhost; media-src http://studio.localhost studio://localhost blob:; "
            "img-src 'self' blob: data:; font-src 'self'; style-src 'self' 'unsafe-inline'; "
            "script-src 'self' " + hashes[0] + "; object-src 'none'; base-uri 'none'; "
            "frame-ancestors 'none'; frame-src 'none'; form-action 'none'; worker-src 'self'");
}

TEST(Csp, TheMediaSchemeSourcesBecomeTheRunsOrigin) {
  struct Case {
    std::string policy;
    std::string expected;
  };
  // The port is an example of one that differs from run to run, which is why the policy cannot
  // name it beforehand.
  const std::string origin = "http://127.0.0.1:40123";
  // The new origin takes the place of the old sources, so ipc: stays in front of it and blob:
  // behind it.
  const std::vector<Case> cases = {
      // Both forms collapse into the one origin, in connect-src and media-src only.
      {"connect-src ipc: http://studio.localhost studio://localhost; media-src "
       "http://studio.localhost studio://localhost blob:; img-src studio://localhost",
       "connect-src ipc: http://127.0.0.1:40123; media-src http://127.0.0.1:40123 blob:; "
       "img-src studio://localhost"},
      // A directive that never named the scheme gains nothing.
      {"default-src 'self'; media-src blob:", "default-src 'self'; media-src blob:"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(policy_with_media_origin(c.policy, origin), c.expected) << c.policy;
  }
}

}  // namespace
}  // namespace dubdesk
