/*
 * Forks, runs the callback in the child under a file size limit, and sends its answer back through
 * a pipe. The parent trusts the answer only if the child exits with 0.
 */
#include "support/FileSizeLimit.h"

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

std::optional<QByteArray> InChildWithFileSizeLimit(rlim_t limit, const std::function<QByteArray()>& act)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        ::close(pipeEnds[0]);
        // The default action of SIGXFSZ would end the child; ignored, it lets the write fail with
        // EFBIG.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit size { limit, limit };
        if (::setrlimit(RLIMIT_FSIZE, &size) != 0)
            ::_exit(2);
        const QByteArray answer = act();
        const bool sent = ::write(pipeEnds[1], answer.constData(), static_cast<size_t>(answer.size()))
            == static_cast<ssize_t>(answer.size());
        ::_exit(sent ? 0 : 3);
    }
    ::close(pipeEnds[1]);
    QByteArray answer;
    char chunk[512];
    ssize_t got = 0;
    // Reading to the end comes before waitpid, because a child with an answer larger than the pipe
    // buffer would block in write and never exit.
    while ((got = ::read(pipeEnds[0], chunk, sizeof chunk)) > 0 || (got < 0 && errno == EINTR)) {
        if (got > 0)
            answer.append(chunk, got);
    }
    ::close(pipeEnds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return answer;
}
