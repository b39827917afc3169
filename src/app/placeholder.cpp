namespace dubdesk {}
