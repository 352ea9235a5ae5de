/*
 * Adapts the two shared managers to the plain callbacks the sign-in window takes. Each sign-in
 * wraps the caller's completion in a lambda that copies the manager's own result type into a
 * LoginResult, so the window depends on neither manager; the cancels are forwarded unchanged.
 */
#include "SignInProviders.h"

#include "AppleAuthManager.h"
#include "GoogleAuthManager.h"

SignInProviders SignInProviders::shared()
{
    return {
        .googleSignIn =
            [](Completion completion) {
                // The completion is captured by value because the result arrives after this lambda
                // has returned.
                GoogleAuthManager::shared().signIn([completion](const GoogleAuthManager::Result &result) {
                    // The account's picture is not needed here.
                    completion({.ok = result.ok(),
                                .email = result.user.email,
                                .name = result.user.name,
                                .errorDescription = GoogleAuthManager::errorDescription(result.error)});
                });
            },
        .googleCancel = [] { GoogleAuthManager::shared().cancel(); },
        .appleSignIn =
            [](Completion completion) {
                AppleAuthManager::shared().signIn([completion](const AppleAuthManager::Result &result) {
                    completion({.ok = result.ok(),
                                .email = result.user.email,
                                .name = result.user.name,
                                .errorDescription = result.errorDescription()});
                });
            },
        .appleCancel = [] { AppleAuthManager::shared().cancel(); },
    };
}
