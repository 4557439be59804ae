// Starting the node's worker threads, naming them, and running the notification commands.
#pragma once

#include <string>

// Starts pfn(parg) on a new thread that nobody joins. False, after logging "Error creating thread: ...", when
// the system refuses; the caller decides whether that is fatal. The runner catches nothing: a thread function
// reports its own exceptions (LogExceptionAndRethrow), and one that still escapes ends the process.
[[nodiscard]] bool StartDetachedThread(void (*pfn)(void*), void* parg);

// Names the calling thread ("tovalint-" and its role); the system keeps the first 15 characters.
void NameCurrentThread(const char* pszName);

// Runs a command line through the shell on the calling thread and waits for it; a non-zero exit status is
// logged. The notification options (-blocknotify, -walletnotify, -alertnotify) run their commands through it.
void runCommand(const std::string& strCommand);

// How threads are started; tests install a launcher that refuses, to see the failure path.
typedef bool (*ThreadLauncher)(void (*pfn)(void*), void* parg, std::string& strError);
// nullptr restores the system's launcher; returns the one installed before (nullptr for the system's).
ThreadLauncher SetThreadLauncher(ThreadLauncher launcher);
