// A small text form of scripts for test cases.
//
//   script  := token*                       separated by white space
//   token   := opcode-name                   with or without "OP_": that opcode
//            | number                        decimal, pushed as by CScript::PushNumber
//            | "0x" hex                      these bytes as they are
//            | "'" text "'"                  a push of the text's bytes
//            | "BYTES(" n ")"                a push of n bytes 0x01
//            | "{" script "}"                a push of the inner script's bytes
//            | "H160{" script "}"            a push of the 20-byte KeyHash160 of the inner script
//            | "(" script ")*" n             the inner script n times
//   Any token but a group may carry a suffix "*" n: that token n times.
// A malformed text throws std::runtime_error.
#pragma once

#include "crypto/hash.h"
#include "script/opcodes.h"
#include "script/script.h"
#include "util/strencodings.h"

#include <cctype>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace scripttext_detail {

inline const std::map<std::string, ScriptOpcode>& OpcodesByName() {
    static const std::map<std::string, ScriptOpcode> map = [] {
        std::map<std::string, ScriptOpcode> m;
        for (unsigned int op = OP_PUSHDATA1; op <= 0xff; op++) {
            const std::string name = OpcodeName(static_cast<ScriptOpcode>(op));
            if (name.rfind("OP_", 0) != 0 || name == "OP_UNKNOWN") continue;
            m[name] = static_cast<ScriptOpcode>(op);
            m[name.substr(3)] = static_cast<ScriptOpcode>(op);
        }
        return m;
    }();
    return map;
}

inline bool IsDecimal(const std::string& s, size_t start = 0) {
    if (start >= s.size()) return false;
    for (size_t i = start; i < s.size(); i++)
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

inline std::vector<std::string> Tokenize(const std::string& text) {
    std::vector<std::string> tokens;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            i++;
            continue;
        }
        size_t start = i;
        if (text.compare(i, 5, "H160{") == 0) {
            tokens.push_back("H160{");
            i += 5;
            continue;
        }
        if (c == '{' || c == '}' || c == '(') {
            tokens.push_back(std::string(1, c));
            i++;
            continue;
        }
        if (c == '\'') {
            const size_t close = text.find('\'', i + 1);
            if (close == std::string::npos) throw std::runtime_error("unclosed text in script: " + text);
            i = close + 1;
        } else if (text.compare(i, 6, "BYTES(") == 0) {
            const size_t close = text.find(')', i);
            if (close == std::string::npos) throw std::runtime_error("unclosed BYTES( in script: " + text);
            i = close + 1;
        } else if (c == ')') {
            i++;
        } else {
            while (i < n && !std::isspace(static_cast<unsigned char>(text[i])) && text[i] != '{' && text[i] != '}' &&
                   text[i] != '(' && text[i] != ')')
                i++;
        }
        // A repetition suffix belongs to the token before it.
        if (i < n && text[i] == '*') {
            i++;
            while (i < n && std::isdigit(static_cast<unsigned char>(text[i])))
                i++;
        }
        tokens.push_back(text.substr(start, i - start));
    }
    return tokens;
}

inline CScript Atom(const std::string& tok) {
    CScript script;
    if (tok.rfind("0x", 0) == 0) {
        const std::string hex = tok.substr(2);
        if (hex.empty() || hex.size() % 2 != 0 || !IsHexString(hex)) throw std::runtime_error("bad hex: " + tok);
        const std::vector<unsigned char> bytes = ParseHexBytes(hex);
        script.insert(script.end(), bytes.begin(), bytes.end());
    } else if (tok.size() >= 2 && tok.front() == '\'' && tok.back() == '\'') {
        script << std::vector<unsigned char>(tok.begin() + 1, tok.end() - 1);
    } else if (tok.rfind("BYTES(", 0) == 0 && tok.back() == ')') {
        script << std::vector<unsigned char>(std::stoul(tok.substr(6, tok.size() - 7)), 0x01);
    } else if (IsDecimal(tok) || (tok[0] == '-' && IsDecimal(tok, 1))) {
        script.PushNumber(std::stoll(tok));
    } else {
        const auto it = OpcodesByName().find(tok);
        if (it == OpcodesByName().end()) throw std::runtime_error("unknown script token: " + tok);
        script << it->second;
    }
    return script;
}

// Parses tokens from pos up to the closer ("" at the top level); a ")*n" closer reports n in nRepeat.
inline CScript Sequence(const std::vector<std::string>& tokens, size_t& pos, const std::string& closer,
                        size_t& nRepeat) {
    CScript script;
    while (pos < tokens.size()) {
        const std::string tok = tokens[pos++];
        if (closer == ")" && tok.rfind(")*", 0) == 0 && IsDecimal(tok, 2)) {
            nRepeat = std::stoul(tok.substr(2));
            return script;
        }
        if (closer == "}" && tok == "}") return script;
        size_t nInner = 1;
        if (tok == "(") {
            const CScript inner = Sequence(tokens, pos, ")", nInner);
            for (size_t k = 0; k < nInner; k++)
                script.insert(script.end(), inner.begin(), inner.end());
        } else if (tok == "{") {
            script << static_cast<const std::vector<unsigned char>&>(Sequence(tokens, pos, "}", nInner));
        } else if (tok == "H160{") {
            const CScript inner = Sequence(tokens, pos, "}", nInner);
            const uint160 hash = KeyHash160(inner);
            script << std::vector<unsigned char>(hash.begin(), hash.end());
        } else {
            std::string base = tok;
            size_t nTimes = 1;
            const size_t star = tok.rfind('*');
            if (star != std::string::npos && star > 0 && IsDecimal(tok, star + 1) && tok.back() != '\'') {
                base = tok.substr(0, star);
                nTimes = std::stoul(tok.substr(star + 1));
            }
            const CScript atom = Atom(base);
            for (size_t k = 0; k < nTimes; k++)
                script.insert(script.end(), atom.begin(), atom.end());
        }
    }
    if (!closer.empty()) throw std::runtime_error("unclosed group in script");
    return script;
}

} // namespace scripttext_detail

inline CScript ParseScriptText(const std::string& text) {
    const std::vector<std::string> tokens = scripttext_detail::Tokenize(text);
    size_t pos = 0;
    size_t nRepeat = 1;
    return scripttext_detail::Sequence(tokens, pos, "", nRepeat);
}

// A script of n copies of one byte (sizes and limits, not meaning).
inline CScript RepeatedBytes(size_t n, unsigned char b) {
    CScript script;
    script.assign(n, b);
    return script;
}
