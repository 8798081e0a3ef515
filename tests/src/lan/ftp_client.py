"""FTP client side of the FTP control test: runs one scenario against the
instrument's FTP server on 127.0.0.1 and prints one result line per step."""
import ftplib
import io
import sys

port, user, password, scenario = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]


def connect():
    ftp = ftplib.FTP()
    ftp.connect("127.0.0.1", port, timeout=10)
    return ftp


def step(name, action):
    try:
        result = action()
        print(f"{name} ok {result if result is not None else ''}".rstrip())
    except ftplib.all_errors as e:
        print(f"{name} refused {str(e).split()[0] if str(e) else type(e).__name__}")


if scenario == "session":
    ftp = connect()
    step("login", lambda: ftp.login(user, password).split()[0])
    step("stor", lambda: ftp.storbinary("STOR hello.txt", io.BytesIO(b"power meter\n")).split()[0])
    step("nlst", lambda: ",".join(sorted(ftp.nlst())))
    lines = []
    step("list", lambda: ftp.retrlines("LIST", lines.append).split()[0])
    print("listing " + ("hello.txt" if any(l.endswith(" hello.txt") for l in lines) else "missing"))
    data = io.BytesIO()
    step("retr", lambda: ftp.retrbinary("RETR hello.txt", data.write).split()[0])
    print("content " + data.getvalue().decode().strip().replace(" ", "_"))
    step("size", lambda: ftp.size("hello.txt"))
    step("mkd", lambda: ftp.mkd("sub"))
    step("cwd", lambda: ftp.cwd("sub").split()[0])
    step("pwd", lambda: ftp.pwd())
    step("cdup", lambda: ftp.cwd("..").split()[0])
    step("escape", lambda: ftp.retrbinary("RETR ../../etc/passwd", io.BytesIO().write))
    step("absolute", lambda: ftp.retrbinary("RETR /../etc/passwd", io.BytesIO().write))
    step("symlink", lambda: ftp.retrbinary("RETR outside/passwd", io.BytesIO().write))
    step("cwdout", lambda: ftp.cwd("../..").split()[0])
    step("rmd", lambda: ftp.rmd("sub").split()[0])
    step("dele", lambda: ftp.delete("hello.txt").split()[0])
    ftp.quit()
elif scenario == "login":
    ftp = connect()
    step("login", lambda: ftp.login(user, password).split()[0])
    step("nlst", lambda: ",".join(ftp.nlst()))
    ftp.close()
elif scenario == "clients":
    first, second = connect(), connect()
    step("first", lambda: first.login(user, password).split()[0])
    step("second", lambda: second.login(user, password).split()[0])
    step("third", lambda: connect().login(user, password).split()[0])
    first.quit()
    second.quit()
elif scenario == "replace":
    ftp = connect()
    step("login", lambda: ftp.login(user, password).split()[0])
    step("stor", lambda: ftp.storbinary("STOR kept.txt", io.BytesIO(b"old contents")).split()[0])
    step("nlst", lambda: ",".join(sorted(ftp.nlst())))
    step("reserved", lambda: ftp.storbinary("STOR .kept.txt~new-Ab12Cd", io.BytesIO(b"x")).split()[0])
    ftp.quit()
elif scenario == "big":
    ftp = connect()
    step("login", lambda: ftp.login(user, password).split()[0])
    step("stor", lambda: ftp.storbinary("STOR kept.txt", io.BytesIO(b"n" * 65536)).split()[0])
    data = io.BytesIO()
    step("retr", lambda: ftp.retrbinary("RETR kept.txt", data.write).split()[0])
    print("content " + data.getvalue().decode().strip().replace(" ", "_"))
    ftp.quit()
