#pragma once
// Several processes doing one thing at the same moment: forked children held at one gate
// until all have started, each answering a line of text on its own pipe.
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace dubdesk::testing {

// The answers of `count` children that each ran `body` once, in the children's order; a
// child that did not end normally answers "died". Each child only runs `body` and leaves
// with _exit, so nothing of the parent's threads runs in it.
inline std::vector<std::string> forked_runs(int count, const std::function<std::string(int)>& body) {
  int gate[2];
  if (::pipe(gate) != 0) return {};
  std::vector<pid_t> children;
  std::vector<int> answers;
  for (int i = 0; i < count; ++i) {
    int answer[2];
    if (::pipe(answer) != 0) break;
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(gate[1]);
      ::close(answer[0]);
      char byte;
      while (::read(gate[0], &byte, 1) < 0) {
      }
      const std::string text = body(i) + "\n";
      std::size_t sent = 0;
      while (sent < text.size()) {
        const ssize_t wrote = ::write(answer[1], text.data() + sent, text.size() - sent);
        if (wrote <= 0) break;
        sent += static_cast<std::size_t>(wrote);
      }
      ::_exit(0);
    }
    ::close(answer[1]);
    children.push_back(child);
    answers.push_back(answer[0]);
  }
  ::close(gate[0]);
  ::close(gate[1]);  // every child reads the end of the gate at once
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < children.size(); ++i) {
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(answers[i], buffer, sizeof buffer)) > 0;) text.append(buffer, got);
    ::close(answers[i]);
    int status = 0;
    ::waitpid(children[i], &status, 0);
    if (!WIFEXITED(status) || text.empty()) text = "died\n";
    texts.push_back(text.substr(0, text.size() - 1));
  }
  return texts;
}

}  // namespace dubdesk::testing
