// The byte stream of one RPC connection: a TCP socket with an optional TLS layer, behind a buffered iostream.
//
// The same device serves the server and the command-line client. Its first read does the TLS handshake in the
// server role, its first write in the client role (the client always writes first, the server always reads
// first). Failures raise boost::system::system_error ("handshake", "read_some", "write"), which the buffered
// stream turns into a failed state: a reader sees the end of input, a writer's bytes are lost. A failed handshake
// is also kept (HandshakeError, on the stream's own copy of the device), so that a client can tell the user that
// the two sides disagree about TLS rather than that nothing came back.
//
// This header pulls in Asio's TLS layer (slow to compile): only the server and the client sources include it.
#pragma once

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/iostreams/concepts.hpp>
#include <boost/iostreams/stream.hpp>
#include <boost/system/system_error.hpp>
#include <exception>
#include <iostream>
#include <string>
#include <sys/socket.h>
#include <vector>

template <typename Protocol>
class SSLIOStreamDevice : public boost::iostreams::device<boost::iostreams::bidirectional> {
public:
    typedef boost::asio::ssl::stream<typename Protocol::socket> TlsStream;

    SSLIOStreamDevice(TlsStream& streamIn, bool fUseTlsIn)
        : fHandshakePending(fUseTlsIn), fUseTls(fUseTlsIn), stream(streamIn) {}

    std::streamsize read(char* s, std::streamsize n) {
        HandshakeOnce(boost::asio::ssl::stream_base::server);
        boost::system::error_code ec;
        const size_t nRead = fUseTls ? stream.read_some(boost::asio::buffer(s, size_t(n)), ec)
                                     : stream.next_layer().read_some(boost::asio::buffer(s, size_t(n)), ec);
        if (ec) throw boost::system::system_error(ec, "read_some");
        return std::streamsize(nRead);
    }

    std::streamsize write(const char* s, std::streamsize n) {
        HandshakeOnce(boost::asio::ssl::stream_base::client);
        boost::system::error_code ec;
        const size_t nWritten = fUseTls
                                    ? boost::asio::write(stream, boost::asio::buffer(s, size_t(n)), ec)
                                    : boost::asio::write(stream.next_layer(), boost::asio::buffer(s, size_t(n)), ec);
        if (ec) throw boost::system::system_error(ec, "write");
        return std::streamsize(nWritten);
    }

    // The error of the handshake when it failed; empty before it and when it succeeded.
    const boost::system::error_code& HandshakeError() const { return ecHandshake; }

    // Resolves host and port for TCP (any address family) and tries the endpoints in the resolver's order until
    // one accepts. True when connected; false when none did (or none was found). A failed resolution throws
    // system_error "resolve", a failed close of the previous attempt "close".
    bool connectToHost(const std::string& strHost, const std::string& strPort) {
        typename Protocol::resolver resolver(stream.get_executor());
        boost::system::error_code ec;
        const auto results = resolver.resolve(strHost, strPort, ec);
        if (ec) throw boost::system::system_error(ec, "resolve");
        std::vector<typename Protocol::endpoint> vEndpoints;
        for (const auto& entry : results)
            vEndpoints.push_back(entry.endpoint());
        return connectToFirst(vEndpoints);
    }

    // The trying part of connectToHost: each endpoint in turn, on a socket of its family, until one accepts.
    bool connectToFirst(const std::vector<typename Protocol::endpoint>& vEndpoints) {
        boost::system::error_code ec = boost::asio::error::host_not_found;
        for (auto it = vEndpoints.begin(); ec && it != vEndpoints.end(); ++it) {
            boost::system::error_code ecClose;
            stream.lowest_layer().close(ecClose);
            if (ecClose) throw boost::system::system_error(ecClose, "close");
            stream.lowest_layer().connect(*it, ec);
        }
        return !ec;
    }

private:
    void HandshakeOnce(boost::asio::ssl::stream_base::handshake_type role) {
        if (!fHandshakePending) return;
        fHandshakePending = false;
        boost::system::error_code ec;
        stream.handshake(role, ec);
        if (ec) {
            ecHandshake = ec;
            throw boost::system::system_error(ec, "handshake");
        }
    }

    bool fHandshakePending;
    boost::system::error_code ecHandshake;
    bool fUseTls;
    TlsStream& stream;
};

// Flushes the buffered stream, then writes the bytes through its own device (which did the TLS handshake) in one
// call; a failure sets the stream's bad bit.
template <typename Protocol>
void WriteWhole(boost::iostreams::stream<SSLIOStreamDevice<Protocol>>& stream, const std::string& strBytes) {
    stream.flush();
    if (!stream) return;
    try {
        if (!strBytes.empty()) (*stream).write(strBytes.data(), std::streamsize(strBytes.size()));
    } catch (const std::exception&) {
        stream.setstate(std::ios::badbit);
    }
}

// Sets TCP_NODELAY: a request or a reply leaves as soon as it is written, whole.
template <typename Socket> void SetNoDelay(Socket& socket) {
    boost::system::error_code ec;
    socket.set_option(boost::asio::ip::tcp::no_delay(true), ec); // a socket that refuses only loses the speed
}

// One accepted connection, as the connection thread sees it. Deleting it closes the socket.
class AcceptedConnection {
public:
    virtual ~AcceptedConnection() = default;
    // The buffered stream on which requests are read and replies written.
    virtual std::iostream& ioStream() = 0;
    // The peer's address without the port: dotted IPv4, or IPv6 text with "%" and the scope id when that is not 0.
    virtual std::string peerAddressText() = 0;
    // Flushes and closes the stream, and with it the socket.
    virtual void closeStream() = 0;
    // Writes the bytes after whatever the stream holds, in one write of the whole buffer rather than the stream's
    // 4,096-byte pieces (each small segment would wait for the client's delayed acknowledgement). A failure puts
    // the stream in its failed state, as a write through it does.
    virtual void writeWhole(const std::string& strBytes) = 0;
    // Shuts the socket down in both directions, so that a read or write blocked on it on another thread returns
    // at once. The only operation that may run on another thread than the connection's own; the socket stays
    // open (its descriptor is not reused) until the connection is deleted.
    virtual void abortSocket() noexcept = 0;
};

template <typename Protocol> class AcceptedConnectionImpl : public AcceptedConnection {
public:
    AcceptedConnectionImpl(boost::asio::io_context& ioContext, boost::asio::ssl::context& tlsContext, bool fUseTls)
        : sslStream(ioContext, tlsContext), device(sslStream, fUseTls), stream(device) {}

    std::iostream& ioStream() override { return stream; }

    std::string peerAddressText() override {
        const boost::asio::ip::address address = peerEndpoint.address();
        if (address.is_v4()) return address.to_v4().to_string();
        boost::asio::ip::address_v6 v6 = address.to_v6();
        const unsigned long nScope = v6.scope_id();
        v6.scope_id(0);
        std::string strText = v6.to_string();
        if (nScope != 0) strText += "%" + std::to_string(nScope);
        return strText;
    }

    void closeStream() override {
        // Closing flushes; a peer that has gone makes that throw, and there is nothing left to tell it.
        try {
            stream.close();
        } catch (const std::exception&) {
        }
        boost::system::error_code ec;
        socket().shutdown(boost::asio::socket_base::shutdown_both, ec);
        socket().close(ec);
    }

    void writeWhole(const std::string& strBytes) override { WriteWhole(stream, strBytes); }

    void abortSocket() noexcept override {
        // The system call rather than the socket object's shutdown: the object belongs to the connection thread.
        ::shutdown(sslStream.lowest_layer().native_handle(), SHUT_RDWR);
    }

    typename Protocol::socket::lowest_layer_type& socket() { return sslStream.lowest_layer(); }

    typename Protocol::endpoint peerEndpoint;

private:
    boost::asio::ssl::stream<typename Protocol::socket> sslStream;
    SSLIOStreamDevice<Protocol> device;
    boost::iostreams::stream<SSLIOStreamDevice<Protocol>> stream;
};
