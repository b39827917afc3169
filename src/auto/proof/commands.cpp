/*
 * Registers three commands in the table and turns their outcomes into JSON. Each handler gets its
 * arguments and shared state through the table, calls one function of the proof code and answers
 * with its result; an error from a task is passed on unchanged. The cancelling handler receives
 * the same automation state as the proving one, which is how it reaches a proof started by another
 * call.
 */
#include "auto/proof/commands.hpp"

#include <string>
#include <utility>

#include "auto/auto_state.hpp"
#include "auto/proof/proof_model.hpp"
#include "auto/proof/proof_take.hpp"
#include "auto/proof/take_proofs.hpp"
#include "library/studio.hpp"

namespace dubdesk {

void install_proofs(CommandTable& table) {
  table.blocking(
      "proof_take",
      [](CommandEnv&, const std::string& id, const std::string& file, Studio& studio,
         Auto& automation) -> Result<Json> {
        auto proof = proof_take_task(studio, automation, id, file);
        if (!proof) return Unexpected(std::move(proof).error());
        return proof_json(*proof);
      },
      Arg<std::string>{"id"}, Arg<std::string>{"file"}, State<Studio>{"studio"},
      State<Auto>{"auto"});
  // Stops a running proof and frees the kept model; proofs are not automation jobs.
  table.light(
      "proof_cancel",
      [](CommandEnv&, Auto& automation) -> Result<Json> {
        cancel_proofs(automation);
        return Json(nullptr);
      },
      State<Auto>{"auto"});
  table.blocking(
      "take_proofs",
      [](CommandEnv&, const std::string& id, const std::string& line,
         Studio& studio) -> Result<Json> {
        auto proofs = take_proofs_task(studio, id, line);
        if (!proofs) return Unexpected(std::move(proofs).error());
        // Keyed by take name. Starting from an object makes a line without matching proofs answer
        // an empty object, not null.
        Json answer = Json::object();
        for (const auto& [take, proof] : *proofs) answer[take] = proof_json(proof);
        return answer;
      },
      Arg<std::string>{"id"}, Arg<std::string>{"line"}, State<Studio>{"studio"});
}

}  // namespace dubdesk
