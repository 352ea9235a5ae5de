#pragma once

#include <QString>

#include <functional>

// What the sign-in window needs of the two providers, as plain results. The default is the
// shared Google and Apple managers; tests hand in their own.
struct SignInProviders {
    struct LoginResult {
        bool ok = false;
        QString email;
        QString name;
        QString errorDescription;   // of a failure
    };
    using Completion = std::function<void(const LoginResult &)>;

    std::function<void(Completion)> googleSignIn;
    std::function<void()> googleCancel;
    std::function<void(Completion)> appleSignIn;
    std::function<void()> appleCancel;

    static SignInProviders shared();
};
