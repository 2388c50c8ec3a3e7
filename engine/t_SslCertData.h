#pragma once

// Certificate records of the engine's certificate interface (MTcpSocketObserver,
// IHttpWebClientObserver, the login controller). Nothing in the engine fills one today.

struct t_Contact {
    char Organization[256];
    char Unit[256];
    char CommonName[256];
    char Mail[256];
    char Country[256];
    char StateProvince[256];
    char Town[256];
    char Other[1024];
};

struct t_validTime {
    int y;
    int M;
    int d;
    int h;
    int m;
    int s;
};

struct _SslCertData {
    t_Contact subject;
    t_Contact issuer;
    t_validTime validFrom;
    t_validTime validUntil;
    unsigned char hash[20];
    int verificationResult;
    int verificationDepth;
    int priv_data;
};

using t_SslCertData = _SslCertData;
