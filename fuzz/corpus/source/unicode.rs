enum 日本 { 日本, Straße(String), IPv4, TCPServer { a: (), b: (u8,) } }
